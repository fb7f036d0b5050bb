// After scanner.js: a document of its own that tries every channel data number (?via= as there).
return scanAll(new URL(location.href).searchParams.get('via') || 'bridge');
