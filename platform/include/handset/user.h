#pragma once

#include "handset/base.h"
#include "handset/errors.h"
