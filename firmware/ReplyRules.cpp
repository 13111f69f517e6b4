#include "ReplyRules.h"
