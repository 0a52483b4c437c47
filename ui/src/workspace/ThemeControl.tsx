import { memo } from "react";
import { Monitor, Moon, Sun } from "lucide-react";
import { THEME_CHOICES, type ThemeChoice } from "../settings/theme";
import type { Workspace } from "./workspace";

const LABELS: Record<ThemeChoice, string> = { system: "System", light: "Light", dark: "Dark" };
const ICONS = { system: Monitor, light: Sun, dark: Moon } as const;

// Three radio buttons drawn as one segmented control: arrow keys move between them as in any
// radio group, and the choice is saved at once.
export const ThemeControl = memo(function ThemeControl({ theme, workspace }: { theme: ThemeChoice; workspace: Workspace }) {
  return (
    <fieldset className="theme-control">
      <legend>Theme</legend>
      <div className="segments">
        {THEME_CHOICES.map((choice) => {
          const Icon = ICONS[choice];
          return (
            <label key={choice} className={choice === theme ? "segment checked" : "segment"}>
              <input
                type="radio"
                name="theme"
                value={choice}
                checked={choice === theme}
                onChange={() => workspace.chooseTheme(choice)}
              />
              <Icon size={14} aria-hidden="true" />
              {LABELS[choice]}
            </label>
          );
        })}
      </div>
    </fieldset>
  );
});
