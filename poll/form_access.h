// Whether the caller may answer a form, or see its results, under the form's
// rules (form_rules.h). A caller who may not gets a one-line notice saying
// why and when, and the Enter pause; the caller's choice then ends there, as
// the door's other refusals do.
#pragma once

// True when the form formName can be answered today. A closed form is
// refused before anything else happens: no lock is taken, nothing counted.
//   "This poll closed on 2027-01-31."   (the date that has passed)
//   "This poll is closed."              (a date that cannot be read)
bool mayAnswerForm(const char* formName);

// 1 when the caller userName may see the results of formName today, 0 when
// not (the notice has been shown), -3 when the answer file's lock could not
// be taken for the voters rule (the report has been shown).
int mayViewResults(const char* formName, const char* userName);
