// Compiled once so the headers stay self-contained.
#include "vavoviruv/editing/editor_state.h"
#include "vavoviruv/editing/editor_seams.h"
