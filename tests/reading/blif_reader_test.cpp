#include "reading/blif_reader.h"

#include <gtest/gtest.h>
