#include "platform/file_type.h"
