#include "reading/bench_reader.h"

#include <gtest/gtest.h>
