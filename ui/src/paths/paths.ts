// Folder arithmetic on the paths the backend reports, with either separator.

const isSeparator = (char: string | undefined) => char === "/" || char === "\\";

// The folder that holds `path`; a top-level path's parent is the root ("/").
export function parentFolder(path: string): string {
  let at = path.length - 1;
  while (at > 0 && !isSeparator(path[at])) at--;
  return at <= 0 ? path.slice(0, 1) : path.slice(0, at);
}

// True when `path` is `folder` or lies below it, by whole components.
export function isWithin(path: string, folder: string): boolean {
  if (!path.startsWith(folder)) return false;
  return path.length === folder.length || isSeparator(folder[folder.length - 1]) || isSeparator(path[folder.length]);
}

// The deepest folder that holds both paths (each counts as holding itself).
export function commonFolder(a: string, b: string): string {
  if (isWithin(b, a)) return a;
  if (isWithin(a, b)) return b;
  let shared = 0;
  while (shared < a.length && shared < b.length && a[shared] === b[shared]) shared++;
  return parentFolder(a.slice(0, shared + 1));
}
