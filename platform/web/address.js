// What the page's address asks for: the program, the seed of one that takes
// a seed and the frame to pause at. Every value is checked; one that is
// refused is named back to the learner in one plain sentence, and no run
// starts from it.
import { programs } from "./programs.js";

const largestSeed = 4294967295;
const largestPause = 2147483647;

// A value as the sentence quotes it: whole when short, cut when it is not,
// so that a pasted page of text stays one sentence.
function quoted(text) {
  const shown = text.length > 40 ? `${text.slice(0, 40)}\u2026` : text;
  return `\u201c${shown}\u201d`;
}

// Digits only, from `smallest` to `largest`; BigInt, so that a value too
// long for a double is still judged by its digits.
function wholeNumber(text, smallest, largest) {
  if (!/^[0-9]+$/.test(text)) return null;
  const value = BigInt(text);
  return value >= BigInt(smallest) && value <= BigInt(largest) ? Number(value) : null;
}

// { program, seed, pauseAt, problems, refused }: program is null when none
// is asked for or the one asked for is unknown; seed and pauseAt are null
// when absent. `refused` lists the names whose values were refused.
function read(search) {
  const address = new URLSearchParams(search);
  const problems = [];
  const refused = [];
  const once = (name) => {
    const values = address.getAll(name);
    if (values.length > 1) {
      problems.push(`The address gives ${name} ${values.length} times; give it once.`);
      refused.push(name);
      return null;
    }
    return values.length === 1 ? values[0] : null;
  };

  let program = once("program");
  if (program !== null && programs.byName(program) === null) {
    problems.push(
      `There is no program ${quoted(program)} here: program may be ${programs.namesOf()}.`,
    );
    refused.push("program");
    program = null;
  }

  let seed = null;
  const seedText = once("seed");
  if (seedText !== null) {
    seed = wholeNumber(seedText, 0, largestSeed);
    if (seed === null) {
      problems.push(
        `The seed ${quoted(seedText)} is not a whole number from 0 to ${largestSeed}.`,
      );
      refused.push("seed");
    } else if (program !== null && !programs.byName(program).takesSeed) {
      problems.push(
        `${program} places nothing at random, so it takes no seed: ${quoted(seedText)} is not used.`,
      );
      seed = null;
    }
  }

  let pauseAt = null;
  const pauseText = once("pause");
  if (pauseText !== null) {
    pauseAt = wholeNumber(pauseText, 1, largestPause);
    if (pauseAt === null) {
      problems.push(
        `The pause ${quoted(pauseText)} is not a whole number of frames from 1 to ${largestPause}.`,
      );
      refused.push("pause");
    }
  }
  return { program, seed, pauseAt, problems, refused };
}

// The same address without the values it refused.
function without(search, names) {
  const address = new URLSearchParams(search);
  for (const name of names) address.delete(name);
  const rest = address.toString();
  return rest === "" ? "./" : `?${rest}`;
}

export const address = { read, without };
