// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Ids of the resources embedded in the program file (shared by the resource script and the code).

#define ZSM_IDI_PROGRAM 1
