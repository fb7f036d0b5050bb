// The engine's own start-up floor: the least a program on WebKitGTK does to show a page (GTK,
// one web context, one window with one web view, the URL loaded), with none of the host. Prints
// the wall-clock milliseconds (since the epoch) at which the first load finished, then exits.
//
//     ordavin-startup-floor URL [--no-sandbox]
//
// bench/startup_memory.py runs it beside the harness, so both are measured in the same run.
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>

namespace {

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  std::printf("%lld\n", static_cast<long long>(g_get_real_time() / 1000));
  std::fflush(stdout);
  gtk_main_quit();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: ordavin-startup-floor URL [--no-sandbox]\n");
    return 64;
  }
  const bool sandbox = !(argc > 2 && std::strcmp(argv[2], "--no-sandbox") == 0);
  gtk_init(&argc, &argv);
  WebKitWebContext* context = webkit_web_context_new();
  if (sandbox) webkit_web_context_set_sandbox_enabled(context, TRUE);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  GtkWidget* view = webkit_web_view_new_with_context(context);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_widget_show_all(window);
  gtk_main();
  gtk_widget_destroy(window);
  g_object_unref(context);
  return 0;
}
