/*
 * Fills a GTK about dialog from the application's info and shows it without a nested main loop, so
 * the caller continues while the box is open.
 */
#include "framework/runtime/gtk/gtk_about_dialog.h"

#include "framework/runtime/gtk/gtk_window_icon.h"

namespace hostkit::gtk {

void show_about_dialog(const AboutInfo& info, GtkWindow* parent) {
  // GTK owns a shown toplevel; the box destroys itself on any response (Close, Escape, the
  // window manager's close).
  GtkWidget* dialog = gtk_about_dialog_new();
  GtkAboutDialog* about = GTK_ABOUT_DIALOG(dialog);
  const gchar* title = parent != nullptr ? gtk_window_get_title(parent) : nullptr;
  // The parent's title can be null too, so the last fallback is an empty name.
  gtk_about_dialog_set_program_name(
      about, !info.name.empty() ? info.name.c_str() : (title != nullptr ? title : ""));
  if (!info.version.empty()) gtk_about_dialog_set_version(about, info.version.c_str());
  if (info.logo) {
    // The dialog takes its own reference to the pixbuf, so this pointer may end with the block.
    if (const GObjectPtr<GdkPixbuf> logo = pixbuf_from_rgba(*info.logo)) {
      gtk_about_dialog_set_logo(about, logo.get());
    }
  }
  gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_modal(GTK_WINDOW(dialog), FALSE);
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(dialog);
}

}  // namespace hostkit::gtk
