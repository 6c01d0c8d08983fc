#include "reading/blif_reader.h"
