#pragma once
// Everything an application uses.

#include "framework/acl.hpp"
#include "framework/app.hpp"
#include "framework/backend.hpp"
#include "framework/dialog.hpp"
#include "framework/engine.hpp"
#include "framework/global_shortcut.hpp"
#include "framework/ipc.hpp"
#include "framework/local_origin.hpp"
#include "framework/origins.hpp"
#include "framework/process.hpp"
#include "framework/shortcut.hpp"
#include "framework/state.hpp"
#include "framework/stored_files.hpp"
#include "framework/window.hpp"
#include "orlu/base/log.hpp"
#include "orlu/base/result.hpp"
