/* Follows the X11 root window's _NET_ACTIVE_WINDOW and writes one JSON line per change:
 *   {"window":false}                       no active window
 *   {"window":true,"class":"…"|null,"pid":N|null,"shell":true|false}
 * "class" is the class part of WM_CLASS, "shell" marks dock and desktop windows. The stand-in
 * turns these lines into the focused application. It ends when its display or stdout goes. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/prctl.h>

static Atom active_atom, pid_atom, type_atom, dock_atom, desktop_atom;

static int ignore_errors(Display *d, XErrorEvent *e) {
  (void)d;
  (void)e;
  return 0; /* a window may be gone by the time it is asked about */
}

static unsigned long cardinal(Display *d, Window w, Atom prop, Atom type, int *found) {
  Atom actual;
  int format;
  unsigned long n = 0, after = 0;
  unsigned char *data = NULL;
  unsigned long value = 0;
  *found = 0;
  if (XGetWindowProperty(d, w, prop, 0, 1, False, type, &actual, &format, &n, &after, &data) == Success && data) {
    if (n > 0 && format == 32) {
      value = ((unsigned long *)data)[0];
      *found = 1;
    }
    XFree(data);
  }
  return value;
}

static int is_shell_window(Display *d, Window w) {
  Atom actual;
  int format;
  unsigned long n = 0, after = 0;
  unsigned char *data = NULL;
  int shell = 0;
  if (XGetWindowProperty(d, w, type_atom, 0, 32, False, XA_ATOM, &actual, &format, &n, &after, &data) == Success && data) {
    for (unsigned long i = 0; i < n && format == 32; i++) {
      Atom a = ((Atom *)data)[i];
      if (a == dock_atom || a == desktop_atom) shell = 1;
    }
    XFree(data);
  }
  return shell;
}

static void json_text(const char *s) {
  putchar('"');
  for (const unsigned char *p = (const unsigned char *)s; *p; p++) {
    if (*p == '"' || *p == '\\') printf("\\%c", *p);
    else if (*p < 0x20) printf("\\u%04x", *p);
    else putchar(*p);
  }
  putchar('"');
}

static void report(Display *d, Window root) {
  int found;
  Window w = (Window)cardinal(d, root, active_atom, XA_WINDOW, &found);
  if (!found || w == None) {
    printf("{\"window\":false}\n");
  } else {
    XClassHint hint = {NULL, NULL};
    int has_class = XGetClassHint(d, w, &hint) && hint.res_class && hint.res_class[0];
    int has_pid;
    unsigned long pid = cardinal(d, w, pid_atom, XA_CARDINAL, &has_pid);
    printf("{\"window\":true,\"class\":");
    if (has_class) json_text(hint.res_class);
    else printf("null");
    if (has_pid) printf(",\"pid\":%lu", pid);
    else printf(",\"pid\":null");
    printf(",\"shell\":%s}\n", is_shell_window(d, w) ? "true" : "false");
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
  }
  fflush(stdout);
}

int main(void) {
  prctl(PR_SET_PDEATHSIG, SIGTERM); /* goes with the stand-in that reads it */
  Display *d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "focus-watcher: cannot open the display\n");
    return 1;
  }
  XSetErrorHandler(ignore_errors);
  active_atom = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
  pid_atom = XInternAtom(d, "_NET_WM_PID", False);
  type_atom = XInternAtom(d, "_NET_WM_WINDOW_TYPE", False);
  dock_atom = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DOCK", False);
  desktop_atom = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DESKTOP", False);
  Window root = DefaultRootWindow(d);
  XSelectInput(d, root, PropertyChangeMask);
  report(d, root);
  for (;;) {
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == PropertyNotify && e.xproperty.atom == active_atom) {
      report(d, root);
      if (ferror(stdout)) break;
    }
  }
  XCloseDisplay(d);
  return 0;
}
