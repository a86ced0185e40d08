#pragma once

// IOKit: service matching, the HID system's parameter connection and its
// modifier locks, and the Mach port of the own task.

#include <cstdint>

#include "platform/macos/sdk_decls/core_foundation.h"

extern "C" {

typedef unsigned int mach_port_t;
typedef mach_port_t task_port_t;
typedef mach_port_t io_object_t;
typedef io_object_t io_service_t;
typedef io_object_t io_connect_t;
typedef int kern_return_t;

#define KERN_SUCCESS 0
#define MACH_PORT_NULL 0

extern mach_port_t mach_task_self_;
#define mach_task_self() mach_task_self_

CFMutableDictionaryRef IOServiceMatching(const char* name);
io_service_t IOServiceGetMatchingService(mach_port_t mainPort, CFDictionaryRef matching);
kern_return_t IOServiceOpen(io_service_t service, task_port_t owningTask, std::uint32_t type, io_connect_t* connect);
kern_return_t IOServiceClose(io_connect_t connect);
kern_return_t IOObjectRelease(io_object_t object);

kern_return_t IOHIDGetModifierLockState(io_connect_t handle, int selector, bool* state);
kern_return_t IOHIDSetModifierLockState(io_connect_t handle, int selector, bool state);

}  // extern "C"
