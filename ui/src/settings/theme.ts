// The colour scheme the user chose: follow the system's, or keep light or dark whatever it says.
export type ThemeChoice = "system" | "light" | "dark";

export const THEME_CHOICES: readonly ThemeChoice[] = ["system", "light", "dark"];
export const DEFAULT_THEME: ThemeChoice = "system";

// Anything else that was stored (another version's value, a damaged file) follows the system.
export function normalizeTheme(value: unknown): ThemeChoice {
  return THEME_CHOICES.find((choice) => choice === value) ?? DEFAULT_THEME;
}

// The stylesheet reads the choice from <html data-theme>; without the attribute it follows the
// system's prefers-color-scheme.
export function applyTheme(root: Pick<Element, "setAttribute" | "removeAttribute">, choice: ThemeChoice): void {
  if (choice === "system") root.removeAttribute("data-theme");
  else root.setAttribute("data-theme", choice);
}
