#include "reports/description_writer.h"

#include <gtest/gtest.h>
