// node:test's test for the page's end-to-end tests, with a timeout of its own unless the test sets
// one: a page that never answers then fails the test it hangs, by name, instead of stalling the
// whole run until ctest ends it. Generous: longer than any one wait inside a test (at most five
// minutes), as the test machines are shared and loaded, and a test slow but going must pass.
import { test as nodeTest } from 'node:test';

export const PAGE_TEST_TIMEOUT_MS = 10 * 60_000;

export function test(name, options, fn) {
  if (typeof options === 'function') return nodeTest(name, { timeout: PAGE_TEST_TIMEOUT_MS }, options);
  return nodeTest(name, { timeout: PAGE_TEST_TIMEOUT_MS, ...options }, fn);
}
