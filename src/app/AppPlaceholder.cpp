// Log-in context, main window and shared utilities live here.
