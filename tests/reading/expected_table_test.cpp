#include "reading/expected_table.h"

#include <gtest/gtest.h>
