#include "archive/file_collection.h"
