// Checking the data files: each answer file under its form's lock, against
// the record size and the answers its form allows; tallykin.dat under
// tallykin.lck, opened and walked by the record-file library, whose checks of
// every header and block read are the structural check.
#include <cstring>
#include <map>
#include <string>

#include "poll/answer_files.h"
#include "poll/forms.h"
#include "poll/lock_file.h"
#include "poll/user_day.h"
#include "recfile/recordfile.h"
#include "sysop/check.h"
#include "sysop/results_report.h"
#include "pc/block_reader.h"
#include "pc/files.h"

namespace {

// Enough to show the pattern; a file of damaged records would bury the rest.
constexpr int RECORD_FINDINGS_MAX = 10;

std::string number(int64_t n) { return std::to_string(n); }

// A range test, not a calendar: 31 February passes, month 13 or a zeroed date does not. DOS dates
// begin in 1980.
bool plausibleDay(const DayStamp& d) { return d.year >= 1980 && d.month >= 1 && d.month <= 12 && d.day >= 1 && d.day <= 31; }

// Stops at the first zero byte or after size bytes, so a field without an end is not read past.
std::string nameOf(const uint8_t* record, size_t size) {
  size_t n = 0;
  while (n < size && record[n]) ++n;
  return std::string(reinterpret_cast<const char*>(record), n);
}

// The first thing wrong with one answer record, or "" (and whether it is damage).
std::string recordFault(const uint8_t* bytes, const FormShape& form, Severity& severity) {
  // Faults found up to the second loop make the record impossible whatever the form asks, so they
  // count as damage.
  severity = Severity::Error;
  AnswerRecord r = decodeAnswerRecord(bytes);
  if (r.userName[0] == '\0') return "no caller name";
  if (std::memchr(bytes, 0, ANSWER_NAME_SIZE) == nullptr) return "the caller name fills its field without an end";
  if (!plausibleDay(r.date)) return "the date is no calendar day";
  // Goes through all the slots, beyond the nine kept ones too, because anything but 0 there is
  // itself a fault.
  for (int slot = 0; slot < ANSWER_SLOTS; ++slot) {
    int16_t a = r.answers[slot];
    if (a == 0) continue;
    if (slot >= MAX_KEPT_ANSWERS)
      return "answer slot " + number(slot + 1) + " holds " + number(a) + "; the door keeps nine";
    if (a < 0 || a > 9) return "the answer to question " + number(slot + 1) + " is " + number(a) + ", no key gives it";
  }
  // From here on the record is sound in itself and only disagrees with the form as it now stands.
  // With four choices, an answer of 7 passed the range test above and becomes a warning here,
  // while 12 was already an error.
  severity = Severity::Warning;
  for (int slot = 0; slot < MAX_KEPT_ANSWERS; ++slot) {
    int16_t a = r.answers[slot];
    if (a == 0) continue;
    // Must precede the comparison below, which indexes choices by slot. A form that asks nothing
    // has no choices, so any answer ends here.
    if (static_cast<size_t>(slot) >= form.choices.size())
      return "an answer to question " + number(slot + 1) + ", which the form does not ask";
    if (a > form.choices[static_cast<size_t>(slot)])
      return "the answer to question " + number(slot + 1) + " is " + number(a) + " of " +
             number(form.choices[static_cast<size_t>(slot)]) + " choices";
  }
  return "";
}

void checkAnswerFile(const FormShape& form, Findings& findings) {
  char formBase[FORM_NAME_MAX + 1];
  formBaseOf(form.fileName.c_str(), formBase);
  FormFiles files(formBase);
  // A form nobody has answered yet has no answer file, which is no finding, and no lock is taken
  // for it.
  if (!files.valid || !dosNameExists(files.answers)) return;
  LockFile lock(files.lock);
  if (lock.acquire(SYSOP_LOCK_TRIES) != 0) {
    findings.error(files.lock, 0, std::string("stays locked; ") + files.answers + " was not checked");
    return;
  }
  // Findings show the name as resolved on disk, without its folder.
  std::string answersName = resolveDosPath(files.answers);
  size_t slash = answersName.rfind('/');
  if (slash != std::string::npos) answersName = answersName.substr(slash + 1);
  DosFile file;
  if (!file.open(files.answers, DosAccess::Read, DosShare::NodeLocked)) {
    findings.error(answersName, 0, "cannot be read; callers cannot answer " + form.fileName);
    return;
  }
  int64_t size = file.size();
  int64_t records = 0;
  int shown = 0, more = 0;
  std::map<std::string, int64_t> seen;  // caller -> the first record's number
  int64_t dupShown = 0;
  BlockReader reader(file);
  while (const uint8_t* bytes = reader.next(ANSWER_RECORD_SIZE)) {
    ++records;
    // emplace leaves an existing entry alone, so the number kept is that of the caller's first
    // record: with records 3, 8 and 12 from one caller, both 8 and 12 point back to 3.
    auto [first, fresh] = seen.emplace(nameOf(bytes, ANSWER_NAME_SIZE - 1), records);
    // The count goes up for every second record, shown or not, because the total is needed after
    // the loop; the limit only stops the printing.
    if (!fresh && dupShown++ < RECORD_FINDINGS_MAX)
      findings.record(answersName, records, Severity::Warning,
                      first->first + " has a second record (the first is record " + number(first->second) +
                          "); results count the latest only");
    Severity severity;
    std::string fault = recordFault(bytes, form, severity);
    if (fault.empty()) continue;
    // Faults have their own limit, apart from that of second records, so neither kind can crowd
    // out the other. The eleventh and later ones are only counted.
    if (shown == RECORD_FINDINGS_MAX) {
      ++more;
      continue;
    }
    ++shown;
    findings.record(answersName, records, severity, nameOf(bytes, ANSWER_NAME_SIZE - 1) + ": " + fault);
  }
  if (more) findings.warn(answersName, 0, number(more) + " more records with faults like those above");
  // With 13 second records, ten were listed above and this line reports the other 3.
  if (dupShown > RECORD_FINDINGS_MAX)
    findings.warn(answersName, 0, number(dupShown - RECORD_FINDINGS_MAX) + " more second records of callers");
  // A remainder means the last write was cut short. If records were 100 bytes long, a file of 250
  // would hold 2 whole ones and be reported at record 3, torn after 50 bytes.
  if (size >= 0 && size % ANSWER_RECORD_SIZE != 0)
    findings.record(answersName, records + 1, Severity::Error,
                    "torn: the file ends " + number(size % ANSWER_RECORD_SIZE) +
                        " bytes into a record; the door counts the " + number(records) +
                        " whole ones and writes its next record over the piece");
}

}  // namespace

// The walk starts from the forms, so an answer file whose form is gone is not looked at.
void checkAnswerFiles(const std::vector<FormShape>& forms, Findings& findings) {
  for (const FormShape& form : forms) checkAnswerFile(form, findings);
}

void checkUserDays(Findings& findings) {
  const char* const NAME = "tallykin.dat";
  if (!dosNameExists(NAME)) return;  // made at the first session
  LockFile lock("tallykin.lck");
  if (lock.acquire(SYSOP_LOCK_TRIES) != 0) {
    findings.error("tallykin.lck", 0, "stays locked; tallykin.dat was not checked");
    return;
  }
  // Checked before the file is opened: with a change half made, faults found in the records might
  // vanish once the journal is undone, so nothing is judged until then.
  if (dbJournalPending("", NAME)) {
    findings.warn(std::string(NAME) + ".jnl", 0,
                  "holds a change a stopped node left unfinished; the next session undoes it, then check again");
    return;
  }
  IndexedRecordFile db("", NAME);
  int16_t rc = db.openReadOnly();
  // The library's codes come back negated and shifted by 1000: an rc of -1005 becomes code 5 for
  // dbErrorText.
  if (rc != 0) {
    findings.error(NAME, 0,
                   std::string("the record-file library refuses it: ") + dbErrorText(static_cast<int16_t>(-rc - 1000)) +
                       "; the door gives no time credit while it is so. Deleting tallykin.dat (and tallykin.dat.jnl) "
                       "when no node runs is safe: only the credit counts of today are lost, and the next session "
                       "makes a new one");
    return;
  }
  uint8_t bytes[USER_DAY_RECORD_SIZE];
  std::map<std::string, int64_t> seen;
  int64_t records = 0;
  // The walk goes no further than the records the header counts: an index
  // that leads back into itself is damage, not a file without end.
  const int64_t counted = db.handle ? static_cast<int64_t>(db.handle->info.recordCount) : 0;
  // Record numbers in the findings follow the order of this walk.
  for (rc = db.first(bytes); rc == 0; rc = db.next(bytes)) {
    // Tested after a successful read but before it is counted: if the header says 3, a fourth
    // record that can be read is the one too many. The break leaves rc at 0, which tells this
    // ending from the others below.
    if (records == counted) {
      findings.record(NAME, records + 1, Severity::Error,
                      "the index leads to more records than the " + number(counted) +
                          " the header counts (it loops back or is damaged); the walk stops here");
      break;
    }
    ++records;
    UserDayRecord r = decodeUserDay(bytes);
    std::string name = r.userName;
    // Reports one fault for each record at most, the first that applies; the test for a second
    // record follows regardless.
    if (name.empty()) findings.record(NAME, records, Severity::Error, "no caller name");
    else if (!plausibleDay(r.date)) findings.record(NAME, records, Severity::Error, name + ": the date is no calendar day");
    else if (r.credits < 0) findings.record(NAME, records, Severity::Error, name + ": negative credit " + number(r.credits));
    auto [at, fresh] = seen.emplace(name, records);
    if (!fresh)
      findings.record(NAME, records, Severity::Warning, name + " has a second record (the first is record " +
                                                            number(at->second) + ")");
  }
  int16_t code = static_cast<int16_t>(-rc - 1000);
  // Three endings meet here: rc still 0 means the loop broke off and has reported it, end of file
  // is the normal finish, and any other code means records could not be reached.
  if (rc == 0) {
    // stopped above
  } else if (code != DB_END_OF_FILE)
    findings.record(NAME, records + 1, Severity::Error,
                    std::string("the walk stops: ") + dbErrorText(code) + "; the records past here are lost to the door");
  db.close();
}
