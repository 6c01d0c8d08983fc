#include "reading/expected_table.h"
