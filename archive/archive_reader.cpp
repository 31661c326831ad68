#include "archive/archive_reader.h"
