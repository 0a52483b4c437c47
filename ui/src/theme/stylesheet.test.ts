import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";

// The stylesheet keeps every colour in custom properties so that the light and dark themes stay
// complete: a colour written straight into a rule would look right in one theme only.
const css = readFileSync(new URL("../../styles.css", import.meta.url), "utf8").replace(/\/\*[\s\S]*?\*\//g, "");

function block(selector: string): string {
  const start = css.indexOf(`${selector} {`);
  expect(start, `block ${selector}`).toBeGreaterThanOrEqual(0);
  const end = css.indexOf("}", start);
  return css.slice(start + selector.length + 2, end);
}

function declarations(body: string): Map<string, string> {
  const out = new Map<string, string>();
  for (const part of body.split(";")) {
    const colon = part.indexOf(":");
    if (colon > 0) out.set(part.slice(0, colon).trim(), part.slice(colon + 1).trim());
  }
  return out;
}

const light = declarations(block(":root"));
const systemDark = declarations(block(':root:not([data-theme="light"])'));
const chosenDark = declarations(block(':root[data-theme="dark"]'));
const COLOUR = /#[0-9a-f]{3,8}\b|\b(?:rgba?|hsla?|hwb|lab|lch|oklab|oklch)\(/i;

describe("stylesheet colours", () => {
  it("defines the same properties for light and dark, and one dark set for both ways of choosing it", () => {
    expect([...systemDark.keys()].sort()).toEqual([...light.keys()].sort());
    expect(chosenDark).toEqual(systemDark);
  });

  it("writes colours only in the theme blocks", () => {
    const rules = css
      .replace(block(":root"), "")
      .replace(block(':root:not([data-theme="light"])'), "")
      .replace(block(':root[data-theme="dark"]'), "");
    const offending = rules.split("\n").filter((line) => COLOUR.test(line));
    expect(offending).toEqual([]);
  });

  it("uses only properties the themes define", () => {
    const used = new Set([...css.matchAll(/var\((--[\w-]+)/g)].map((m) => m[1] ?? ""));
    const undefinedNames = [...used].filter((name) => !light.has(name));
    expect(undefinedNames).toEqual([]);
  });
});

// Without a scrollbar style of the page's own, WebKit draws overlay scrollbars that fade out for
// seconds after each scroll, redrawing the window every frame of the fade.
describe("scrollbars", () => {
  it("styles every scroll area's scrollbar with a size and a themed thumb", () => {
    const bar = declarations(block("::-webkit-scrollbar"));
    expect(bar.get("width")).toMatch(/^\d+px$/);
    expect(bar.get("height")).toMatch(/^\d+px$/);
    expect(declarations(block("::-webkit-scrollbar-thumb")).get("background")).toMatch(/^var\(--/);
  });
});
