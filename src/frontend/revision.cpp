#include "frontend/revision.h"

#include "plovik_revision.h"  // generated at build time: PLOVIK_REVISION

const char build_version[] = PLOVIK_VERSION;
const char build_revision[] = PLOVIK_REVISION;
