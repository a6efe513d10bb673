// Results as text, bulletin, CSV, JSON and HTML.
#include "sysop/results_formats.h"

#include <cstdint>
#include <cstdio>

#include "sysop/text_encoding.h"
#include "terminal/output.h"

namespace {

constexpr char NOBODY[] = "No one has answered this form yet";

std::string number(int64_t n) { return std::to_string(n); }

// The question as one line: its lines joined by a blank.
std::string joined(const std::vector<std::string>& lines) {
  // A blank goes in only once out holds text, so leading empty lines vanish, while an empty line
  // in the middle leaves two blanks: "a", "", "b" become "a  b".
  std::string out;
  for (const std::string& line : lines) {
    if (!out.empty()) out += ' ';
    out += line;
  }
  return out;
}

// The span's dates are used only when there is at least one caller. The result is plain ASCII, so
// the formats add it without converting it from CP437.
std::string callersLine(const FormResults& form) {
  if (!form.answered || form.callers == 0) return NOBODY;
  return number(form.callers) + (form.callers == 1 ? " caller answered" : " callers answered") +
         ", first answer " + dateText(form.span.first) + ", last answer " + dateText(form.span.last);
}

// ------------------------------------------------------------------ text
constexpr int TEXT_BAR = 20;

// The percentage is clamped first, so n stays within 0 to width and neither string gets a negative
// length. The division rounds down: 33 percent of a width of 20 is 660 / 100, or 6 filled and 14
// empty characters.
std::string bar(int32_t percent, int width, char filled, char empty) {
  int n = static_cast<int>(int64_t{percent < 0 ? 0 : percent > 100 ? 100 : percent} * width / 100);
  return std::string(static_cast<size_t>(n), filled) + std::string(static_cast<size_t>(width - n), empty);
}

// The padding keeps the columns aligned: 12 votes at 50 percent give 13 characters, "     12  50
// %". Only a count of more than seven digits, or a percentage of more than three characters, makes
// the result longer.
std::string choiceFigures(const ChoiceTally& choice) {
  char figures[32];
  std::snprintf(figures, sizeof figures, "%7ld %3ld %%", static_cast<long>(choice.votes),
                static_cast<long>(choice.percent));
  return figures;
}

std::string asText(const std::vector<FormResults>& forms) {
  std::string out;
  for (const FormResults& form : forms) {
    // Text from the forms is held in CP437 and must be converted before it is shown; the bars and
    // figures are ASCII and need no conversion.
    out += cp437ToLocale(form.fileName + ": " + form.description) + "\n";
    out += callersLine(form) + "\n";
    for (const std::string& line : callerRuleLines(form)) out += line + "\n";
    int n = 0;
    for (const QuestionTally& q : form.questions) {
      out += "\nQuestion " + number(++n) + "\n";
      for (const std::string& line : q.lines) out += "  " + cp437ToLocale(line) + "\n";
      for (const ChoiceTally& c : q.choices)
        out += choiceFigures(c) + "  " + bar(c.percent, TEXT_BAR, '#', '.') + "  " + cp437ToLocale(c.text) + "\n";
    }
    out += "\n";
  }
  return out;
}

// ------------------------------------------------------------------ ansi
constexpr int ANSI_WIDTH = 79;  // the 80th column would make some terminals wrap
constexpr int ANSI_BAR = 30;
// These are single CP437 bytes, one screen column each, which lets bar() and std::string(n, c)
// repeat them. They would not be valid UTF-8 on their own.
constexpr char FULL_BLOCK = '\xDB';
constexpr char LIGHT_SHADE = '\xB0';
constexpr char RULE = '\xC4';
constexpr int16_t BAR_BACKGROUND = 8;  // dark grey

// Width is counted in bytes, which equals columns only for single-byte text such as CP437. Cut
// before adding colour sequences, since those take bytes but no columns and could be split in the
// middle.
std::string cut(const std::string& text, size_t width) { return text.size() > width ? text.substr(0, width) : text; }

std::string asAnsi(const std::vector<FormResults>& forms, const Settings& colours) {
  // A colour number outside the table falls back to entry 7, so a setting out of range cannot
  // index past COLOUR_SEQUENCES.
  auto colour = [](int16_t c) { return std::string(COLOUR_SEQUENCES[c >= 0 && c < COLOUR_COUNT ? c : 7]); };
  const std::string intro = colour(colours.color(ColorRole::Intro));
  const std::string select = colour(colours.color(ColorRole::Select));
  const std::string question = colour(colours.color(ColorRole::Question));
  const std::string answer = colour(colours.color(ColorRole::Answer));
  const std::string dim = colour(BAR_BACKGROUND);
  const std::string eol = "\r\n";

  std::string out = colour(0) + "\x1b[2J";
  out += intro + "TALLYKIN poll results" + eol;
  out += intro + std::string(ANSI_WIDTH, RULE) + eol;
  for (const FormResults& form : forms) {
    std::string title = form.description;
    if (title != form.fileName) {
      std::string name = " (" + form.fileName + ")";
      // The description gives way so that the file name stays visible: " (FORM1.QQQ)" takes 12
      // columns and leaves 67 for the title. The comparison guards the unsigned subtraction, which
      // would wrap for a name longer than the line; the cut below then trims such a name.
      title = cut(title, ANSI_WIDTH > name.size() ? ANSI_WIDTH - name.size() : 0) + name;
    }
    out += eol + select + cut(title, ANSI_WIDTH) + eol;
    out += answer + cut(callersLine(form), ANSI_WIDTH) + eol;
    for (const std::string& line : callerRuleLines(form)) out += answer + cut(line, ANSI_WIDTH) + eol;
    int n = 0;
    for (const QuestionTally& q : form.questions) {
      std::string label = number(++n) + ". ";
      out += eol;
      bool first = true;
      for (const std::string& line : q.lines) {
        // Later lines of a question are indented by the label's own width, three blanks under "1.
        // " and four under "10. ", so the text stays aligned.
        out += question + cut((first ? label : std::string(label.size(), ' ')) + line, ANSI_WIDTH) + eol;
        first = false;
      }
      // first is still true when the question had no lines at all; its number is printed anyway,
      // to head the choices.
      if (first) out += question + label + eol;
      for (const ChoiceTally& c : q.choices) {
        std::string figures = choiceFigures(c) + " ";
        std::string drawn = bar(c.percent, ANSI_BAR, FULL_BLOCK, LIGHT_SHADE);
        // The bar is split at its first shade character so that each part gets its own colour. At
        // 100 percent there is none, and filled becomes the full length, which leaves the second
        // substr empty but valid.
        size_t filled = drawn.find(LIGHT_SHADE);
        if (filled == std::string::npos) filled = drawn.size();
        // What is left for the choice's text after figures, bar and one blank: usually 79 - 14 -
        // 30 - 1 = 34 columns. The colour sequences are not counted, as they take no columns.
        size_t room = ANSI_WIDTH - figures.size() - ANSI_BAR - 1;
        out += answer + figures + drawn.substr(0, filled) + dim + drawn.substr(filled) + answer + " " +
               cut(c.text, room) + eol;
      }
    }
    out += intro + std::string(ANSI_WIDTH, RULE) + eol;
  }
  out += colour(0);
  return out;
}

// ------------------------------------------------------------------ csv
std::string asCsv(const std::vector<FormResults>& forms) {
  std::string out = "form,question,question_text,choice,choice_text,count,percent,closes,closed,results_for_callers\n";
  for (const FormResults& form : forms) {
    const FormRules& rules = form.rules;
    // The last three columns are the same for each row of a form, so they are built once. A form
    // with no closing date leaves its field empty, which keeps it apart from "unreadable".
    const std::string tail = "," + (rules.hasCloseDate ? dateText(rules.closeDate) : rules.closeUnreadable ? "unreadable" : "") +
                             "," + (form.closed ? "yes" : "no") + "," + resultsRuleName(rules.results) + "\n";
    int n = 0;
    for (const QuestionTally& q : form.questions) {
      // Counted outside the choice loop, so a question without choices writes no row but still
      // uses up its number, and later questions keep the numbers the other formats give them.
      ++n;
      // Free text is converted to UTF-8 and passed through csvField(), since it may hold commas or
      // quotes. Numbers and dates hold neither and go in bare.
      std::string lead = csvField(cp437ToUtf8String(form.fileName)) + "," + number(n) + "," +
                         csvField(cp437ToUtf8String(joined(q.lines))) + ",";
      int k = 0;
      for (const ChoiceTally& c : q.choices)
        out += lead + number(++k) + "," + csvField(cp437ToUtf8String(c.text)) + "," + number(c.votes) + "," +
               number(c.percent) + tail;
    }
  }
  return out;
}

// ------------------------------------------------------------------ json
std::string json(const std::string& cp437) { return jsonString(cp437ToUtf8String(cp437)); }

std::string asJson(const std::vector<FormResults>& forms) {
  std::string out = "{\n  \"forms\": [";
  bool firstForm = true;
  for (const FormResults& form : forms) {
    // The separator is written before each element, not after it, because JSON allows no comma
    // after the last one. The questions and choices below do the same with their counters.
    out += firstForm ? "\n" : ",\n";
    firstForm = false;
    // The span holds real dates only when someone has answered; otherwise both dates are written
    // as null, without quotes.
    bool dated = form.answered && form.callers > 0;
    out += "    {\n";
    out += "      \"form\": " + json(form.fileName) + ",\n";
    out += "      \"description\": " + json(form.description) + ",\n";
    out += "      \"answered\": " + std::string(form.answered ? "true" : "false") + ",\n";
    out += "      \"callers\": " + number(form.callers) + ",\n";
    out += "      \"first_answer\": " + (dated ? "\"" + dateText(form.span.first) + "\"" : std::string("null")) + ",\n";
    out += "      \"last_answer\": " + (dated ? "\"" + dateText(form.span.last) + "\"" : std::string("null")) + ",\n";
    const FormRules& rules = form.rules;
    out += "      \"closes\": " + (rules.hasCloseDate ? "\"" + dateText(rules.closeDate) + "\"" : std::string("null")) + ",\n";
    // "closes" is null both for a form without a closing date and for one whose date cannot be
    // read; this flag tells the two apart.
    out += "      \"closing_date_unreadable\": " + std::string(rules.closeUnreadable ? "true" : "false") + ",\n";
    out += "      \"closed\": " + std::string(form.closed ? "true" : "false") + ",\n";
    out += "      \"answers_file\": " + (form.answersFile.empty() ? std::string("null") : json(form.answersFile)) + ",\n";
    out += "      \"questions_not_kept\": " + number(form.questionsNotKept) + ",\n";
    out += "      \"results_for_callers\": \"" + std::string(resultsRuleName(rules.results)) + "\",\n";
    out += "      \"questions\": [";
    int n = 0;
    for (const QuestionTally& q : form.questions) {
      // n is tested before the next line increments it, so it is 0 for the first question only.
      out += n ? ",\n" : "\n";
      out += "        {\n          \"number\": " + number(++n) + ",\n";
      out += "          \"text\": " + json(joined(q.lines)) + ",\n";
      out += "          \"lines\": [";
      for (size_t i = 0; i < q.lines.size(); ++i) out += (i ? ", " : "") + json(q.lines[i]);
      out += "],\n          \"count\": " + number(q.count) + ",\n";
      out += "          \"choices\": [";
      int k = 0;
      for (const ChoiceTally& c : q.choices) {
        out += k ? ",\n" : "\n";
        out += "            {\"number\": " + number(++k) + ", \"text\": " + json(c.text) +
               ", \"count\": " + number(c.votes) + ", \"percent\": " + number(c.percent) + "}";
      }
      // With no choices k is still 0 and the bracket closes on the line that opened it, giving
      // "[]". The questions and forms arrays end in the same way.
      out += k ? "\n          ]\n        }" : "]\n        }";
    }
    out += n ? "\n      ]\n    }" : "]\n    }";
  }
  out += firstForm ? "]\n}\n" : "\n  ]\n}\n";
  return out;
}

// ------------------------------------------------------------------ html
std::string html(const std::string& cp437) { return htmlText(cp437ToUtf8String(cp437)); }

// The door's colours on its black screen: light cyan, light red, light
// purple, yellow and white.
constexpr char PAGE_STYLE[] =
    "body{background:#000;color:#5ff;font-family:\"DejaVu Sans Mono\",monospace;margin:2em auto;max-width:52em;"
    "padding:0 1em}\n"
    "h1{color:#f55;border-bottom:2px solid #f55;padding-bottom:.3em}\n"
    "h2{color:#f5f;margin-top:2em}\n"
    ".meta{color:#fff}\n"
    "h3{color:#ff5;font-weight:normal;margin:1.4em 0 .5em}\n"
    "table{border-collapse:collapse;width:100%}\n"
    "td{color:#fff;padding:.15em .5em;vertical-align:middle}\n"
    "td.n{text-align:right;white-space:nowrap;width:4em}\n"
    "td.bar{width:40%}\n"
    ".track{background:#333;height:1em}\n"
    ".fill{background:#5ff;height:1em}\n";

std::string asHtml(const std::vector<FormResults>& forms) {
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>Poll results</title>\n<style>\n";
  out += PAGE_STYLE;
  out += "</style>\n</head>\n<body>\n<h1>Poll results</h1>\n";
  for (const FormResults& form : forms) {
    // Text from the forms goes through html(), which converts it from CP437 first; lines built by
    // the program go straight to htmlText().
    out += "<section>\n<h2>" + html(form.description) + "</h2>\n";
    out += "<p class=\"meta\">" + html(form.fileName) + ": " + htmlText(callersLine(form)) + "</p>\n";
    for (const std::string& line : callerRuleLines(form)) out += "<p class=\"meta\">" + htmlText(line) + "</p>\n";
    int n = 0;
    for (const QuestionTally& q : form.questions) {
      out += "<h3>" + number(++n) + ".";
      for (size_t i = 0; i < q.lines.size(); ++i) out += (i ? "<br>" : " ") + html(q.lines[i]);
      out += "</h3>\n<table>\n";
      for (const ChoiceTally& c : q.choices) {
        // Only the bar's width is clamped, so it cannot run out of its track; the figure in the
        // last cell is the percentage as tallied.
        int32_t width = c.percent < 0 ? 0 : c.percent > 100 ? 100 : c.percent;
        out += "<tr><td>" + html(c.text) + "</td><td class=\"bar\"><div class=\"track\"><div class=\"fill\" style=\"width:" +
               number(width) + "%\"></div></div></td><td class=\"n\">" + number(c.votes) + "</td><td class=\"n\">" +
               number(c.percent) + " %</td></tr>\n";
      }
      out += "</table>\n";
    }
    out += "</section>\n";
  }
  out += "</body>\n</html>\n";
  return out;
}

}  // namespace

// The comparison is exact, so "CSV" is refused. On failure out keeps the value it had.
bool parseResultsFormat(const std::string& name, ResultsFormat& out) {
  static const struct {
    const char* name;
    ResultsFormat format;
  } NAMES[] = {{"text", ResultsFormat::Text}, {"ansi", ResultsFormat::Ansi}, {"csv", ResultsFormat::Csv},
               {"json", ResultsFormat::Json}, {"html", ResultsFormat::Html}};
  for (const auto& n : NAMES)
    if (name == n.name) {
      out = n.format;
      return true;
    }
  return false;
}

// The colours matter to the ANSI bulletin only; the other formats ignore them.
std::string formatResults(ResultsFormat format, const std::vector<FormResults>& forms, const Settings& colours) {
  switch (format) {
    case ResultsFormat::Text: return asText(forms);
    case ResultsFormat::Ansi: return asAnsi(forms, colours);
    case ResultsFormat::Csv: return asCsv(forms);
    case ResultsFormat::Json: return asJson(forms);
    case ResultsFormat::Html: return asHtml(forms);
  }
  // Reached only by a value outside the enum. As the switch has no default, a compiler that warns
  // about unhandled enumerators can point out a format added without its case.
  return {};
}
