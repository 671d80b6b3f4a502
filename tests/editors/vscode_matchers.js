// Applies the problem matchers of a VS Code tasks.json to a captured log as VS Code applies
// single-line matchers: every matcher to every line. Prints one line for each problem found:
// file|line|column|severity|message.
"use strict";
const fs = require("fs");

const [tasksFile, logFile] = process.argv.slice(2);
const tasks = JSON.parse(fs.readFileSync(tasksFile, "utf8")).tasks;
const lines = fs.readFileSync(logFile, "utf8").split(/\r?\n/);
for (const task of tasks) {
  for (const line of lines) {
    for (const matcher of task.problemMatcher) {
      const pattern = matcher.pattern;
      const match = new RegExp(pattern.regexp).exec(line);
      if (match === null) continue;
      const column = pattern.column === undefined ? "" : match[pattern.column];
      // A pattern's severity group, where it has one, takes the place of the matcher's.
      const severity = pattern.severity === undefined ? matcher.severity : match[pattern.severity];
      console.log([match[pattern.file], match[pattern.line], column, severity,
                   match[pattern.message]].join("|"));
    }
  }
}
