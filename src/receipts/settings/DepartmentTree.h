#pragma once

// The department tree lives in app/ (the reimbursement windows use it too).
#include "app/DepartmentTree.h"
