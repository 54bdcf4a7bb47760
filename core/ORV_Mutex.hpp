// X protocol error capture and the thread wrappers that vanish without
// thread support.
#pragma once

#include <X11/Xlib.h>
#include <pthread.h>

struct ORV_Display;

// Values of a connection's capture state.
enum : unsigned char { ORV_XERR_IDLE = 0, ORV_XERR_CAUGHT = 1, ORV_XERR_ARMED = 2 };

// The process-wide X error handler: records the error in the capture entry of
// the connection it came from and never ends the program.
int gest_err(Display* display, XErrorEvent* event);
// Installs gest_err for the process.
void ORV_InstallErrorHandler();
// Gives a screen's connection its own capture entry.
void ORV_RegisterXErrors(Display* display);

// The capture of one connection. Arm/Caught/Clear work on the context's own
// connection only, so an error of one screen is never taken for another's.
void ORV_ArmXError(ORV_Display* d);
// 1 when an error was recorded since the capture was armed or cleared; the
// error code goes to *code when asked for.
int ORV_XErrorCaught(ORV_Display* d, int* code = nullptr);
void ORV_ClearXError(ORV_Display* d);
// Forgets the connection's entry; called before the connection is closed.
void ORV_ForgetXErrors(Display* display);

// The whole capture protocol: take x_lock, synchronise, arm ...
void ORV_XErrorBegin(ORV_Display* d);
// ... synchronise, read and clear the capture, release x_lock. Returns 1 when
// one of the requests in between failed (its code in *code).
int ORV_XErrorEnd(ORV_Display* d, int* code = nullptr);

// Thread wrappers: plain thread library calls when threads_enabled is set,
// nothing (result 0) otherwise.
int ORV_pthread_mutex_init(ORV_Display* d, pthread_mutex_t* m, const pthread_mutexattr_t* attr);
int ORV_pthread_mutex_lock(ORV_Display* d, pthread_mutex_t* m);
int ORV_pthread_mutex_unlock(ORV_Display* d, pthread_mutex_t* m);
int ORV_pthread_mutex_destroy(ORV_Display* d, pthread_mutex_t* m);
// Ends the calling thread; without thread support it returns to the caller.
void ORV_pthread_exit(ORV_Display* d, void* value);
int ORV_pthread_setcancelstate(ORV_Display* d, int state, int* old_state);
