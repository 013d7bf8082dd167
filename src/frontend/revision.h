// The build: the program's version and the revision of the sources it was
// built from, as --version shows them.
#pragma once

extern const char build_version[];
extern const char build_revision[];  // "unknown" when built outside git
