// Posting to the GLib main loop.
#include "shell/gtk/gtk_main.hpp"

#include <glib.h>

namespace bv {
namespace {

gboolean run_once(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void free_work(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

bool GtkMainThread::post(std::function<void()> work) {
  if (stopped_) return false;
  auto* boxed = new std::function<void()>(std::move(work));
  g_idle_add_full(G_PRIORITY_DEFAULT, run_once, boxed, free_work);
  return true;
}

}  // namespace bv
