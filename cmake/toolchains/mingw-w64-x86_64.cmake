# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-builds the core (service control, model) and its tests for 64-bit Windows with MinGW-w64,
# and runs the resulting programs under Wine.
#
#   cmake -S . -B build-mingw -G Ninja -DZSM_BUILD_UI=OFF \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZSM_MINGW_TRIPLET x86_64-w64-mingw32)

# The posix-threads flavour of the compiler: the win32-threads one has no std::mutex, which GoogleTest
# needs.
set(CMAKE_C_COMPILER ${ZSM_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZSM_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${ZSM_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZSM_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Self-contained executables: no MinGW runtime DLLs to copy next to them for Wine to find.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Lets ctest and GoogleTest's test discovery start the Windows programs.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
