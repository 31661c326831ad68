#include "codecs/simple_cipher.h"
