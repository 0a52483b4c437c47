// Name matching as the backend's find does it: letters folded by ASCII only (A-Z to a-z, every
// other character compared as it is); a query with "*" or "?" is a glob over the whole name
// ("*" any run of characters, "?" one character), any other query a part of the name.

function foldAscii(text: string): string {
  return text.replace(/[A-Z]/g, (letter) => String.fromCharCode(letter.charCodeAt(0) + 32));
}

export function isGlob(query: string): boolean {
  return query.includes("*") || query.includes("?");
}

// Whole-name glob match without backtracking blow-up: on a mismatch only the last "*" is retried.
function globMatches(pattern: readonly string[], name: readonly string[]): boolean {
  let p = 0;
  let n = 0;
  let star = -1;
  let resume = 0;
  while (n < name.length) {
    const want = pattern[p];
    if (want === "*") {
      star = p++;
      resume = n;
    } else if (want !== undefined && (want === "?" || want === name[n])) {
      p++;
      n++;
    } else if (star >= 0) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (pattern[p] === "*") p++;
  return p === pattern.length;
}

export function nameMatcher(query: string): (name: string) => boolean {
  const folded = foldAscii(query);
  if (!isGlob(folded)) return (name) => foldAscii(name).includes(folded);
  const pattern = Array.from(folded);
  return (name) => globMatches(pattern, Array.from(foldAscii(name)));
}
