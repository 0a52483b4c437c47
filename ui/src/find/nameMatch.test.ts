import { describe, expect, it } from "vitest";
import { nameMatcher } from "./nameMatch";

describe("nameMatcher", () => {
  it.each([
    ["a part of the name", "ore", "Core.2", true],
    ["ASCII letters in any case", "CORE", "core.2", true],
    ["no match", "iso", "core.2", false],
    ["non-ASCII letters only as they are", "É", "été.txt", false],
    ["non-ASCII letters as they are", "é", "été.txt", true],
    ["a glob over the whole name", "*.iso", "Debian.ISO", true],
    ["a glob that must end where the name ends", "*.iso", "debian.iso.part", false],
    ["a glob that must start where the name starts", "core.?", "a-core.2", false],
    ["? as exactly one character", "core.?", "core.2", true],
    ["? not as none", "core.?", "core.", false],
    ["? as one character, not one byte", "?.txt", "é.txt", true],
    ["* as nothing", "*core*", "core", true],
    ["several stars, retried", "*a*b*c", "xxaxxbxxbxxc", true],
    ["several stars that cannot all match", "*a*b*c", "xxaxxcxxb", false],
    ["regular-expression characters as themselves", "a+b(1)*", "A+B(1).txt", true],
    ["a dot that is only a dot", "a.b", "axb", false],
  ])("%s: %s against %s", (_label, query, name, expected) => {
    expect(nameMatcher(query)(name)).toBe(expected);
  });
});
