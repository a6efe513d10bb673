// Running tallykin-sysop, answer records, and a JSON reader.
#include "tests/sysop/sysop_fixture.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "poll/answer_files.h"
#include "sysop/command_line.h"
#include "tests/support/answer_record_bytes.h"

// The run number gives each run its own pair of output files. The child sets up its three standard
// streams and its locale before it turns into the program, so the test's own streams and
// environment stay as they were.
pid_t SysopFixture::start(const std::vector<std::string>& args, const char* locale) {
  ++runs_;
  std::string out = scratch + "/.run" + std::to_string(runs_) + ".out";
  std::string err = scratch + "/.run" + std::to_string(runs_) + ".err";
  pid_t pid = fork();
  if (pid == 0) {
    int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(o, 1);
    dup2(e, 2);
    // With an empty standard input the program cannot stop to wait for the terminal the tests run
    // in.
    int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, 0);
    setenv("LC_ALL", locale, 1);
    // The pointers refer to the strings in args, which live on until execv replaces the process;
    // execv needs the null pointer at the end.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(TALLYKIN_SYSOP_BINARY));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(TALLYKIN_SYSOP_BINARY, argv.data());
    // Reached only when execv fails. _exit leaves at once, without flushing buffers copied from
    // the test process or running its exit handlers a second time.
    _exit(127);
  }
  return pid;
}

// The files are found by the latest run number, so a started run must be finished before another
// is started. Waiting comes first, as the output is complete only when the program has ended; a
// program killed by a signal leaves the status at -1.
RunResult SysopFixture::finish(pid_t pid) {
  RunResult r;
  int status = 0;
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.status = WEXITSTATUS(status);
  std::string base = scratch + "/.run" + std::to_string(runs_);
  r.out = readFile(base + ".out");
  r.err = readFile(base + ".err");
  unlink((base + ".out").c_str());
  unlink((base + ".err").c_str());
  return r;
}

RunResult SysopFixture::run(const std::vector<std::string>& args, const char* locale) {
  return finish(start(args, locale));
}

RunResult SysopFixture::runHere(const std::vector<std::string>& args) {
  ++runs_;
  std::string base = scratch + "/.run" + std::to_string(runs_);
  // Text the test has already buffered must go out before the descriptors change, or it would land
  // in the program's files.
  std::fflush(stdout);
  std::fflush(stderr);
  int savedOut = dup(1), savedErr = dup(2);
  int o = open((base + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  int e = open((base + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  dup2(o, 1);
  dup2(e, 2);
  close(o);
  close(e);
  std::vector<std::string> words = {"tallykin-sysop"};
  words.insert(words.end(), args.begin(), args.end());
  // The pointers are taken only once words is complete, because adding to it could move the
  // strings.
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  RunResult r;
  r.status = sysopMain(static_cast<int>(words.size()), argv.data());
  // Flushed while 1 and 2 still lead to the files; after the switch back, buffered text would end
  // up in the test's own output and be missing from the result.
  std::fflush(stdout);
  std::fflush(stderr);
  dup2(savedOut, 1);
  dup2(savedErr, 2);
  close(savedOut);
  close(savedErr);
  r.out = readFile(base + ".out");
  r.err = readFile(base + ".err");
  unlink((base + ".out").c_str());
  unlink((base + ".err").c_str());
  return r;
}

std::string SysopFixture::record(const char* name, DayStamp date, std::initializer_list<int16_t> answers) {
  return answerRecordBytes(name, date, answers);
}

// ------------------------------------------------------------------ JSON
namespace {

// Reads by recursive descent with one shared position: a method that succeeds leaves it just past
// what it read, and a false return ends the whole parse. The text is held by reference and must
// outlive the reader.
struct JsonReader {
  const std::string& s;
  size_t at = 0;

  void blanks() {
    while (at < s.size() && std::strchr(" \t\r\n", s[at])) ++at;
  }
  // A mismatch leaves the position alone, so value() can try one word after another.
  bool literal(const char* word) {
    size_t n = std::strlen(word);
    if (s.compare(at, n, word) != 0) return false;
    at += n;
    return true;
  }
  bool string(std::string& out) {
    if (at >= s.size() || s[at] != '"') return false;
    for (++at; at < s.size(); ++at) {
      char c = s[at];
      if (c == '"') {
        ++at;
        return true;
      }
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (++at >= s.size()) return false;
      switch (s[at]) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'u': {
          if (at + 4 >= s.size()) return false;
          unsigned code = static_cast<unsigned>(std::stoul(s.substr(at + 1, 4), nullptr, 16));
          if (code >= 0x80) return false;  // the program escapes control bytes only
          out += static_cast<char>(code);
          at += 4;
          break;
        }
        case '"': case '\\': case '/': out += s[at]; break;
        default: return false;
      }
    }
    return false;
  }
  bool value(JsonValue& v) {
    blanks();
    if (at >= s.size()) return false;
    char c = s[at];
    if (c == '{') {
      v.kind = JsonValue::Object;
      ++at;
      blanks();
      // The empty object is settled here because the loop insists on a member. For the same reason
      // a comma before the closing brace is refused: the next key has no opening quote.
      if (at < s.size() && s[at] == '}') return ++at, true;
      for (;;) {
        blanks();
        std::string key;
        if (!string(key)) return false;
        blanks();
        if (at >= s.size() || s[at++] != ':') return false;
        JsonValue member;
        if (!value(member)) return false;
        // Members keep their order, and a repeated key is kept too; a lookup finds the first.
        v.members.emplace_back(key, member);
        blanks();
        if (at < s.size() && s[at] == ',') { ++at; continue; }
        if (at < s.size() && s[at] == '}') return ++at, true;
        return false;
      }
    }
    if (c == '[') {
      v.kind = JsonValue::Array;
      ++at;
      blanks();
      if (at < s.size() && s[at] == ']') return ++at, true;
      for (;;) {
        JsonValue item;
        if (!value(item)) return false;
        v.items.push_back(item);
        blanks();
        if (at < s.size() && s[at] == ',') { ++at; continue; }
        if (at < s.size() && s[at] == ']') return ++at, true;
        return false;
      }
    }
    if (c == '"') return v.kind = JsonValue::String, string(v.text);
    if (literal("true")) return v.kind = JsonValue::Bool, v.boolean = true, true;
    if (literal("false")) return v.kind = JsonValue::Bool, true;
    if (literal("null")) return v.kind = JsonValue::Null, true;
    size_t used = 0;
    // What is neither a word nor a number ends here, such as the bracket after a trailing comma in
    // an array: stod throws, and that becomes a plain false.
    try {
      v.number = std::stod(s.substr(at), &used);
    } catch (...) {
      return false;
    }
    v.kind = JsonValue::Number;
    at += used;
    return used > 0;
  }
};

}  // namespace

const JsonValue& JsonValue::operator[](const std::string& key) const {
  for (const auto& m : members)
    if (m.first == key) return m.second;
  // The failure is recorded but the test goes on, so a null value is handed back for further
  // lookups by key. It is static because the caller gets a reference.
  ADD_FAILURE() << "no member " << key;
  static const JsonValue none;
  return none;
}

bool parseJson(const std::string& text, JsonValue& out) {
  JsonReader reader{text};
  if (!reader.value(out)) return false;
  reader.blanks();
  // Only blanks may follow the value: "{} x" stops at position 3 of 4 and is refused.
  return reader.at == text.size();
}
