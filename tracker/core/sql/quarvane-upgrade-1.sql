/* Upgrade 1 of the inventory database. The tracker runs it once on every
   database made from quarvane-schema.sql: on a new one right after that
   script, on an existing one at its first start after the update. Each
   statement may run again, so an upgrade cut short is simply run again.
   The tracker commits each statement; the COMMITs let isql-fb run it too.
   - The licence report reads the installations per title from QZSYS111
     and QZSYS113 rather than counting every software row.
   - Indexes serve the software change views (computer ID and title) and
     SPCREATENEWWS's user look-up (the normalised user name). */

SET TERM ^ ;

/* Runs DDL, a CREATE statement, unless its table, index or sequence exists. */
CREATE OR ALTER PROCEDURE SPCREATEMISSING (NAME VARCHAR(63), DDL VARCHAR(1000))
AS
BEGIN
  IF (NOT EXISTS (SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = :NAME) AND
      NOT EXISTS (SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = :NAME) AND
      NOT EXISTS (SELECT 1 FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = :NAME)) THEN
    EXECUTE STATEMENT DDL;
END^

SET TERM ; ^

/* The version of the schema this database has reached (one row). */
EXECUTE PROCEDURE SPCREATEMISSING ('QZSYS001', 'CREATE TABLE QZSYS001 (VERSION INTEGER NOT NULL)');
COMMIT;

/* Installations per software title: a title's number is its INSTCOUNT in
   QZSYS111 plus the INSTCOUNT of its rows in QZSYS113; together they count
   the title's QZCOM050 rows. Imports and deletes only add rows to QZSYS113
   (+n or -n of a title), so trackers that import side by side never update
   the same row; SPFOLDSOFTCOUNT moves them into QZSYS111. */
EXECUTE PROCEDURE SPCREATEMISSING ('QZSYS111',
  'CREATE TABLE QZSYS111 (SOFTWARE VARCHAR(150) NOT NULL PRIMARY KEY, INSTCOUNT INTEGER NOT NULL)');
EXECUTE PROCEDURE SPCREATEMISSING ('QZSYS113',
  'CREATE TABLE QZSYS113 (SOFTWARE VARCHAR(150) NOT NULL, INSTCOUNT INTEGER NOT NULL)');
EXECUTE PROCEDURE SPCREATEMISSING ('GEN_QZSYS113_FOLD', 'CREATE SEQUENCE GEN_QZSYS113_FOLD');
COMMIT;

/* The change views look each title of a computer up in its other audit. */
EXECUTE PROCEDURE SPCREATEMISSING ('QZCOM050_SOFTWARE', 'CREATE INDEX QZCOM050_SOFTWARE ON QZCOM050 (ID, SOFTWARE)');
EXECUTE PROCEDURE SPCREATEMISSING ('QZTMP050_SOFTWARE', 'CREATE INDEX QZTMP050_SOFTWARE ON QZTMP050 (ID, SOFTWARE)');
/* SPCREATENEWWS finds a new computer's user by UPPER(TRIM(USERNAME)). */
EXECUTE PROCEDURE SPCREATEMISSING ('QZSYS050_NAME',
  'CREATE INDEX QZSYS050_NAME ON QZSYS050 COMPUTED BY (UPPER(TRIM(USERNAME)))');
COMMIT;

SET TERM ^ ;

/* Moves the counts gathered in QZSYS113 into QZSYS111, one update per
   title; a title that reaches 0 goes. Each row is removed as it is read,
   so rows stored meanwhile wait for the next fold. */
CREATE OR ALTER PROCEDURE SPFOLDSOFTCOUNT
AS
DECLARE VARIABLE S VARCHAR(150);
DECLARE VARIABLE N INTEGER;
DECLARE VARIABLE K CHAR(8) CHARACTER SET OCTETS;
DECLARE VARIABLE TITLE VARCHAR(150);
DECLARE VARIABLE TOTAL INTEGER = 0;
DECLARE PROCEDURE ADDTOTAL (S VARCHAR(150), N INTEGER)
AS
DECLARE VARIABLE T INTEGER;
BEGIN
  IF (S IS NULL OR N = 0) THEN EXIT;
  UPDATE QZSYS111 SET INSTCOUNT = INSTCOUNT + :N WHERE SOFTWARE = :S RETURNING INSTCOUNT INTO :T;
  IF (ROW_COUNT = 0) THEN
    INSERT INTO QZSYS111 (SOFTWARE, INSTCOUNT) VALUES (:S, :N);
  ELSE IF (T = 0) THEN
    DELETE FROM QZSYS111 WHERE SOFTWARE = :S;
END
BEGIN
  FOR SELECT SOFTWARE, INSTCOUNT, RDB$DB_KEY FROM QZSYS113 ORDER BY SOFTWARE INTO :S, :N, :K DO
  BEGIN
    IF (TITLE IS DISTINCT FROM S) THEN
    BEGIN
      EXECUTE PROCEDURE ADDTOTAL (:TITLE, :TOTAL);
      TITLE = S;
      TOTAL = 0;
    END
    TOTAL = TOTAL + N;
    DELETE FROM QZSYS113 WHERE RDB$DB_KEY = :K;
  END
  EXECUTE PROCEDURE ADDTOTAL (:TITLE, :TOTAL);
END^

/* Every 64th call folds the counts, in a transaction of its own: a fold
   that meets another tracker's fold gives way and leaves its rows to the
   next one. Imports and deletes of computers call it, so the rows waiting
   in QZSYS113 stay few; a fold costs mostly one update per title, so the
   more computers it takes in at once, the less each one costs. */
CREATE OR ALTER PROCEDURE SPFOLDSOFTCOUNTDUE
AS
BEGIN
  IF (MOD(NEXT VALUE FOR GEN_QZSYS113_FOLD, 64) = 0) THEN
  BEGIN
    IN AUTONOMOUS TRANSACTION DO
      EXECUTE PROCEDURE SPFOLDSOFTCOUNT;
    WHEN GDSCODE DEADLOCK, GDSCODE LOCK_CONFLICT, GDSCODE UPDATE_CONFLICT DO
    BEGIN
    END
  END
END^

/* Adds the programs that the current transaction stored for computer ID
   to the installation counts. The import calls it once per computer,
   after the computer's last program. One row per program: the fold sums
   them, and a computer's titles differ anyway (the import stores a title
   once), so grouping them here would only cost time. */
CREATE OR ALTER PROCEDURE SPCOUNTSOFT (ID INTEGER)
AS
BEGIN
  INSERT INTO QZSYS113 (SOFTWARE, INSTCOUNT)
    SELECT SOFTWARE, 1 FROM QZCOM050
     WHERE ID = :ID AND SOFTWARE IS NOT NULL AND RDB$RECORD_VERSION = CURRENT_TRANSACTION;
  EXECUTE PROCEDURE SPFOLDSOFTCOUNTDUE;
END^

/* A program that leaves QZCOM050 (for QZTMP050 at its computer's next
   audit, or with a deleted computer) leaves the installation counts. */
CREATE OR ALTER TRIGGER QZCOM050_SOFTCOUNT FOR QZCOM050 AFTER DELETE AS
BEGIN
  IF (OLD.SOFTWARE IS NOT NULL) THEN
    INSERT INTO QZSYS113 (SOFTWARE, INSTCOUNT) VALUES (OLD.SOFTWARE, -1);
END^

CREATE OR ALTER TRIGGER QZCOM000_SOFTCOUNT FOR QZCOM000 AFTER DELETE AS
BEGIN
  EXECUTE PROCEDURE SPFOLDSOFTCOUNTDUE;
END^

SET TERM ; ^

/* The counts of the programs stored so far. */
DELETE FROM QZSYS113;
DELETE FROM QZSYS111;
INSERT INTO QZSYS111 (SOFTWARE, INSTCOUNT)
  SELECT SOFTWARE, COUNT(*) FROM QZCOM050 WHERE SOFTWARE IS NOT NULL GROUP BY SOFTWARE;
COMMIT;

DELETE FROM QZSYS001;
INSERT INTO QZSYS001 (VERSION) VALUES (1);
COMMIT;
