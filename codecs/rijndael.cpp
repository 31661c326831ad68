#include "codecs/rijndael.h"
