// DuckDB's answer to the run-wide question over a capture file: one GROUP
// BY of the attachment records on their identity, counting the distinct
// ones, the repeats and the distinct stored kilobytes.
// Usage: node duckdb_group_by.mjs CAPTURE.csv [THREADS] [typed|varchar]
//   typed    the numbers read as unsigned integers and grouped as such
//            (the other records fail to parse as attachments and are
//            skipped); the faster form, and the default
//   varchar  every field read and grouped as text
// Names cut at 258 bytes can end inside a UTF-8 character, which DuckDB's
// CSV reader refuses; such lines (a handful in ten million) are skipped.
import { DuckDBInstance } from '@duckdb/node-api';

const [file, threads = '2', form = 'typed'] = process.argv.slice(2);
const instance = await DuckDBInstance.create(':memory:', { threads });
const connection = await instance.connect();
const quoted = file.replaceAll("'", "''");
const typed = form === 'typed';
const columns = typed
  ? `{'tag': 'VARCHAR', 'k': 'UINTEGER', 'n': 'VARCHAR', 'nl': 'UINTEGER',
      'fs': 'UINTEGER', 'ss': 'UINTEGER', 'ct': 'USMALLINT'}`
  : `{'tag': 'VARCHAR', 'k': 'VARCHAR', 'n': 'VARCHAR', 'nl': 'VARCHAR',
      'fs': 'VARCHAR', 'ss': 'VARCHAR', 'ct': 'VARCHAR'}`;
const result = await connection.runAndReadAll(`
  WITH attachment AS (
    SELECT k, n, nl, fs, ss FROM read_csv('${quoted}', delim='*', header=false,
        quote='', escape='', null_padding=true, all_varchar=${typed ? 'false' : 'true'},
        auto_detect=false, ignore_errors=true, columns=${columns})
    WHERE tag = 'ATTMT'),
  distinct_attachment AS (
    SELECT k, n, nl, fs, ss, count(*) AS copies FROM attachment GROUP BY ALL)
  SELECT count(*) AS distinct_attachments, sum(copies) AS attachments,
         sum(copies) - count(*) AS repeats,
         sum(CAST(ss AS UBIGINT) >> 10) AS distinct_kb,
         sum(strlen(n)) AS distinct_name_bytes
  FROM distinct_attachment`);
console.log(JSON.stringify(result.getRowObjectsJson()));
