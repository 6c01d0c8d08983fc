#include "reading/bench_reader.h"
