// a script file served from a folder by --assets
