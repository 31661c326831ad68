#include "app/kolvex.h"
