// Shared code of the native tools lives beside this file.
