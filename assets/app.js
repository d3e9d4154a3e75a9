// Entry of the staff app; the shell replaces this boot placeholder.
document.title = 'Tabrix · Restaurant workspace';
