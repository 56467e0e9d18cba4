// node:test's test for the page's end-to-end tests, with a timeout of its own unless the test sets
// one: a page that never answers then fails the test it hangs, by name, instead of stalling the
// whole run until ctest ends it. Generous: three times the longest wait inside a test (five
// minutes), as the test machines are shared and loaded (a test that writes and reads a 1 GiB file
// took nine minutes on a machine ten times oversubscribed), and a test slow but going must pass.
import { test as nodeTest } from 'node:test';

export const PAGE_TEST_TIMEOUT_MS = 15 * 60_000;

export function test(name, options, fn) {
  if (typeof options === 'function') return nodeTest(name, { timeout: PAGE_TEST_TIMEOUT_MS }, options);
  return nodeTest(name, { timeout: PAGE_TEST_TIMEOUT_MS, ...options }, fn);
}
