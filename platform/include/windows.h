// The platform's API as the system's code calls it.
#pragma once

#include "handset/base.h"
#include "handset/errors.h"
#include "handset/handles.h"
#include "handset/strings.h"
#include "handset/kernel.h"
#include "handset/files.h"
#include "handset/clock.h"
#include "handset/registry.h"
#include "handset/debug.h"
#include "handset/modules.h"
#include "handset/user.h"
#include "handset/gdi.h"
#include "handset/text.h"
#include "handset/com.h"
#include "handset/imaging.h"
#include "handset/htmldoc.h"
