import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { FindAnswer } from "../client/types";
import { deferred } from "../testing/fixtures";
import { Finder, type FindKey } from "./finder";


const answer = (total: number): FindAnswer => ({ total, items: [] });

function setup() {
  const asked: { key: FindKey; reply: ReturnType<typeof deferred<FindAnswer>> }[] = [];
  const delivered: string[] = [];
  const finder = new Finder(
    (key) => {
      const reply = deferred<FindAnswer>();
      asked.push({ key, reply });
      return reply.promise;
    },
    (key, found) => delivered.push(`${key.scanId}:${key.query} = ${found.total}`),
    (key, failure) => delivered.push(`${key.scanId}:${key.query} failed: ${String(failure)}`),
  );
  return { finder, asked, delivered };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("Finder", () => {
  it("asks once, 150 ms after the last change of the text", async () => {
    const { finder, asked } = setup();
    for (const query of ["c", "co", "cor"]) {
      finder.want({ scanId: "s", query });
      await vi.advanceTimersByTimeAsync(100);
    }
    expect(asked).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(49);
    expect(asked).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(asked.map((a) => a.key.query)).toEqual(["cor"]);
  });

  it.each<[string, FindKey | null]>([
    ["a longer text", { scanId: "s", query: "core" }],
    ["the same text over another scan", { scanId: "t", query: "cor" }],
    ["no search at all", null],
  ])("drops an answer once %s is wanted", async (_label, next) => {
    const { finder, asked, delivered } = setup();
    finder.want({ scanId: "s", query: "cor" });
    await vi.advanceTimersByTimeAsync(150);
    finder.want(next);
    asked[0]?.reply.resolve(answer(3));
    await vi.advanceTimersByTimeAsync(150);
    expect(delivered).toEqual([]);
    asked[1]?.reply.resolve(answer(1));
    await vi.advanceTimersByTimeAsync(0);
    expect(delivered).toEqual(next === null ? [] : [`${next.scanId}:${next.query} = 1`]);
  });

  it("delivers a failure of the wanted search and drops one of an older search", async () => {
    const { finder, asked, delivered } = setup();
    finder.want({ scanId: "s", query: "a" });
    await vi.advanceTimersByTimeAsync(150);
    finder.want({ scanId: "s", query: "b" });
    await vi.advanceTimersByTimeAsync(150);
    asked[0]?.reply.reject("old");
    asked[1]?.reply.reject("query too long");
    await vi.advanceTimersByTimeAsync(0);
    expect(delivered).toEqual(["s:b failed: query too long"]);
  });

  it("does not ask again for the search it already has", async () => {
    const { finder, asked } = setup();
    finder.want({ scanId: "s", query: "a" });
    await vi.advanceTimersByTimeAsync(150);
    finder.want({ scanId: "s", query: "a" });
    await vi.advanceTimersByTimeAsync(150);
    expect(asked).toHaveLength(1);
  });
});
