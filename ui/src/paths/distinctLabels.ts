// Labels for a list of items by path: each item's name, and for names that repeat in the list as
// many of the folders above it as tell the items apart ("…/usr/lib", "…/local/lib").

function components(path: string): string[] {
  return path.split(/[\\/]/).filter((part) => part !== "");
}

export function distinctLabels(paths: readonly string[]): string[] {
  const parts = paths.map(components);
  const taken = parts.map(() => 1);
  const label = (index: number) => {
    const all = parts[index] ?? [];
    const count = Math.min(taken[index] ?? 1, all.length);
    const shown = all.slice(all.length - count).join("/");
    return count < all.length && count > 1 ? `…/${shown}` : count === all.length && all.length > 1 ? paths[index] ?? shown : shown;
  };
  // Each round lengthens the labels that still clash, until none does or no longer one can.
  for (let round = 0; round < 64; round++) {
    const groups = new Map<string, number[]>();
    parts.forEach((_, index) => {
      const key = (parts[index] ?? []).slice(-(taken[index] ?? 1)).join("/");
      groups.set(key, [...(groups.get(key) ?? []), index]);
    });
    let grown = false;
    for (const members of groups.values()) {
      if (members.length < 2) continue;
      for (const index of members) {
        if ((taken[index] ?? 1) < (parts[index]?.length ?? 0)) {
          taken[index] = (taken[index] ?? 1) + 1;
          grown = true;
        }
      }
    }
    if (!grown) break;
  }
  return paths.map((_, index) => label(index));
}
