#include "codecs/veltra_tables.h"
